a v b. b v c. a v c.
