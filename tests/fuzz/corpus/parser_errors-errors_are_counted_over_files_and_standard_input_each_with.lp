ok.
bad bad.
