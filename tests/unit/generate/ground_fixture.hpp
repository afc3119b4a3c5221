// Ground programs written by hand for the model generator tests, and a fixture that builds
// a generator over one of them the way the driver does after grounding.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.hpp"
#include "generate/generate.hpp"
#include "test_text.hpp"

// A propositional ground program, one statement at a time: "a v b :- c, not d.",
// ":- a, not b." or ":~ a. [2:1]". Every atom name gets the program's prefix, so that tests
// sharing one process never share an atom.
class GroundProgram {
  public:
    explicit GroundProgram(std::string prefix) : prefix_(std::move(prefix)) {}

    GroundProgram &add(std::string_view text) {
        if (text.starts_with(":~ ")) {
            size_t bracket = text.find(". [");
            size_t colon = text.find(':', bracket);
            int weight = std::stoi(std::string(text.substr(bracket + 3, colon - bracket - 3)));
            int level = std::stoi(std::string(text.substr(colon + 1)));
            weakConstraints.emplace_back(body(text.substr(3, bracket - 3)), TERM(weight * 1000, 0),
                                         TERM(level, 0));
        } else if (text.starts_with(":- ")) {
            constraints.emplace_back(body(text.substr(3, text.size() - 4)));
        } else {
            size_t neck = text.find(" :- ");
            GDISJUNCTION head;
            for (std::string_view a :
                 split(text.substr(0, neck == text.npos ? text.size() - 1 : neck), " v "))
                head.push_back(atom(a));
            std::unique_ptr<GCONJUNCTION> rest;
            if (neck != text.npos)
                rest = std::make_unique<GCONJUNCTION>(body(text.substr(neck + 4, text.size() - neck - 5)));
            rules.emplace_back(std::move(head), std::move(rest));
        }
        return *this;
    }
    // The ground atom of a name, entered when new.
    GATOM atom(std::string_view name) {
        return GATOM(ATOM(prefix_ + "_" + std::string(name), nullptr, PREDICATE_NAMES::TYPE_UNDEF));
    }
    uint32_t operator[](std::string_view name) { return atom(name).getIndex(); }

    std::vector<GRULE> rules;
    std::vector<GCONSTRAINT> constraints;
    std::vector<GWEAKCONSTRAINT> weakConstraints;

  private:
    GCONJUNCTION body(std::string_view text) {
        GCONJUNCTION conjunction;
        for (std::string_view l : split(text, ", ")) {
            bool negative = l.starts_with("not ");
            conjunction.add(GLITERAL(atom(negative ? l.substr(4) : l), negative));
        }
        return conjunction;
    }
    std::string prefix_;
};

// Builds the generator over a program with the ground atom table frozen, as after grounding.
class GeneratorTest : public testing::Test {
  protected:
    static constexpr unsigned DEFAULT_FLAGS =
        MODEL_GENERATOR::FLAG_CHECK_STABILITY | MODEL_GENERATOR::FLAG_COMPUTE_GUS;

    void TearDown() override { GATOM::frozen = false; }

    // A generator and a fresh all-UNDEFINED interpretation with its trail on; init is the
    // caller's, so that it can set values first.
    MODEL_GENERATOR &build(const GroundProgram &p, unsigned flags = DEFAULT_FLAGS, unsigned levels = 0,
                           const COST *bound = nullptr) {
        freezeGroundAtoms();
        generator = std::make_unique<MODEL_GENERATOR>(
            p.rules, p.constraints, p.weakConstraints, nullptr, nullptr, nullptr, models, bound, flags,
            nullptr, nullptr, false, nullptr, !p.weakConstraints.empty(), !p.weakConstraints.empty(), false,
            false, levels, 0, std::vector<unsigned>{}, std::vector<unsigned>{}, GeneratorSettings{});
        I = std::make_unique<GINTERPRET>(levels);
        return *generator;
    }
    // build, init and the well-founded pass; returns its result.
    bool wellFounded(const GroundProgram &p, unsigned flags = DEFAULT_FLAGS) {
        build(p, flags);
        EXPECT_TRUE(generator->init(*I));
        bool consistent = generator->ComputeWellFounded(*I);
        I->trailEnabled = true;
        return consistent;
    }
    // Opens a level, gives the atom the value and propagates.
    bool assume(uint32_t atom, TruthValue value) {
        generator->openLevel(*I);
        generator->assign(atom, value, *I);
        return generator->Propagate(*I);
    }

    unsigned models = 0;
    std::unique_ptr<MODEL_GENERATOR> generator;
    std::unique_ptr<GINTERPRET> I;
};
