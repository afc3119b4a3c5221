%@e
a { t. }
b : a { }
c : b, a { }
