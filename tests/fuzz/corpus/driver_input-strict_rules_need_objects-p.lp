p!
