b : a, c { p. }
a { q. }
