% args: -silent -FRmin diagnosis.hyp diagnosis.obs
% A switch feeds a lamp through a fuse and a fan through a relay. A component passes power
% on unless it is abnormal; the hypotheses (diagnosis.hyp) are the abnormal components, the
% observations (diagnosis.obs) say that the lamp is dark and the fan still.
powered(switch) :- supply, not ab(switch).
powered(fuse) :- powered(switch), not ab(fuse).
powered(relay) :- powered(switch), not ab(relay).
lamp_on :- powered(fuse).
fan_on :- powered(relay).
supply.
-lamp_on :- dark.
-fan_on :- still.
