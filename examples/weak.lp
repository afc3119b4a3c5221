% args: -silent
% Weak constraints: [Weight:Level]; the best answer sets minimise the cost, higher levels first.
take(a) v skip(a). take(b) v skip(b).
:- skip(a), skip(b).
:~ take(a). [3:1]
:~ take(b). [2:1]
