#include "program/containers.hpp"

VATOMSET EDB;
INTERPRET I;
std::vector<RULE> IDB;
std::vector<CONSTRAINT> Constraints;
std::vector<WEAKCONSTRAINT> WConstraints;
std::unique_ptr<CONJUNCTION> Query;
std::vector<GRULE> GroundIDB;
std::vector<GCONSTRAINT> GroundConstraints;
std::vector<GWEAKCONSTRAINT> GroundWConstraints;
std::vector<GWEAKCONSTRAINT> ViolatedWConstraints;
std::set<unsigned> NegativeAtoms;
unsigned MaxWeakConstraintLevel = 0;
