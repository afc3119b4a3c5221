r(X) v s(X) :- e(X). e(1). e(2). t(X) :- r(X), not s(X). :- t(1), t(2).
