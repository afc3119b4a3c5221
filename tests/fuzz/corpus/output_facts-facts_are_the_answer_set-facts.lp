a. b.
