// Literals, conjunctions, disjunctions, rules, constraints and weak constraints: one
// template each over the atom type, so that ATOM and GATOM share every definition.
#pragma once

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

#include "program/atom.hpp"

template <class A>
class TLITERAL {
  public:
    explicit TLITERAL(A atom, bool negative = false) : atom_(std::move(atom)), negative_(negative) {}

    const A &getAtom() const { return atom_; }
    A &getAtom() { return atom_; }
    bool isNegative() const { return negative_; }
    bool operator==(const TLITERAL &other) const {
        return negative_ == other.negative_ && atom_ == other.atom_;
    }

  private:
    A atom_;
    bool negative_;  // default negation ("not")
};

template <class A>
std::ostream &operator<<(std::ostream &out, const TLITERAL<A> &literal) {
    if (literal.isNegative()) out << "not ";
    return out << literal.getAtom();
}

// A rule body. Invariant: the positive literals come first; separator_ is the position
// of the first negative literal (the size when there is none).
template <class L>
class TCONJUNCTION {
  public:
    using iterator = typename std::vector<L>::iterator;
    using const_iterator = typename std::vector<L>::const_iterator;

    // A negative literal goes to the end, a positive one to the end of the positive part.
    void add(L literal) {
        if (literal.isNegative()) {
            items_.push_back(std::move(literal));
        } else {
            items_.insert(items_.begin() + separator_, std::move(literal));
            ++separator_;
        }
    }
    // Adds the literal unless an equal one is already in its part; true if added.
    bool addUnique(L literal) {
        auto first = literal.isNegative() ? neg_begin() : pos_begin();
        auto last = literal.isNegative() ? neg_end() : pos_end();
        if (std::find(first, last, literal) != last) return false;
        add(std::move(literal));
        return true;
    }
    iterator remove(iterator position) {
        auto next = items_.erase(position);
        compute_separator();
        return next;
    }
    void compute_separator() {
        separator_ = std::find_if(items_.begin(), items_.end(), [](const L &l) { return l.isNegative(); }) -
                     items_.begin();
    }

    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    bool hasPositive() const { return separator_ > 0; }
    const L &operator[](size_t i) const { return items_[i]; }
    L &operator[](size_t i) { return items_[i]; }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    iterator pos_begin() { return items_.begin(); }
    iterator pos_end() { return items_.begin() + separator_; }
    iterator neg_begin() { return pos_end(); }
    iterator neg_end() { return items_.end(); }
    const_iterator pos_begin() const { return items_.begin(); }
    const_iterator pos_end() const { return items_.begin() + separator_; }
    const_iterator neg_begin() const { return pos_end(); }
    const_iterator neg_end() const { return items_.end(); }

  private:
    std::vector<L> items_;
    size_t separator_ = 0;
};

template <class L>
std::ostream &operator<<(std::ostream &out, const TCONJUNCTION<L> &body) {
    print_list(out, body, ", ");
    return out;
}

// A rule head.
template <class A>
class TDISJUNCTION : public std::vector<A> {
  public:
    using std::vector<A>::vector;
};

template <class A>
std::ostream &operator<<(std::ostream &out, const TDISJUNCTION<A> &head) {
    print_list(out, head, " v ");
    return out;
}

// Copies what a unique_ptr owns, so that program objects keep value semantics.
template <class T>
std::unique_ptr<T> clonePtr(const std::unique_ptr<T> &p) {
    return p ? std::make_unique<T>(*p) : nullptr;
}

// A rule: an owned head and an owned body (null for a fact).
template <class A, class L>
class TRULE {
  public:
    TRULE(TDISJUNCTION<A> head, std::unique_ptr<TCONJUNCTION<L>> body = nullptr)
        : head_(std::make_unique<TDISJUNCTION<A>>(std::move(head))), body_(std::move(body)) {}
    TRULE(const TRULE &other) : head_(clonePtr(other.head_)), body_(clonePtr(other.body_)) {}
    TRULE(TRULE &&) noexcept = default;
    TRULE &operator=(const TRULE &other) {
        if (this != &other) *this = TRULE(other);
        return *this;
    }
    TRULE &operator=(TRULE &&) noexcept = default;

    const TDISJUNCTION<A> *getHead() const { return head_.get(); }
    TDISJUNCTION<A> *getHead() { return head_.get(); }
    const TCONJUNCTION<L> *getBody() const { return body_.get(); }
    TCONJUNCTION<L> *getBody() { return body_.get(); }
    void setBody(std::unique_ptr<TCONJUNCTION<L>> body) { body_ = std::move(body); }
    bool isDisjunctive() const { return head_ && head_->size() > 1; }

  private:
    std::unique_ptr<TDISJUNCTION<A>> head_;
    std::unique_ptr<TCONJUNCTION<L>> body_;
};

template <class A, class L>
std::ostream &operator<<(std::ostream &out, const TRULE<A, L> &rule) {
    if (rule.getHead()) out << *rule.getHead();
    if (rule.getBody()) out << " :- " << *rule.getBody();
    return out << '.';
}

// An integrity constraint; generated marks the ones the system adds itself.
template <class L>
class TCONSTRAINT : public TCONJUNCTION<L> {
  public:
    explicit TCONSTRAINT(TCONJUNCTION<L> body = {}, bool isGenerated = false)
        : TCONJUNCTION<L>(std::move(body)), generated(isGenerated) {}
    bool generated;
};

template <class L>
std::ostream &operator<<(std::ostream &out, const TCONSTRAINT<L> &constraint) {
    return out << ":- " << static_cast<const TCONJUNCTION<L> &>(constraint) << '.';
}

// A weak constraint. The weight is a variable or an integer in thousandths; the level a
// variable or an integer of at least 1.
template <class L>
class TWEAKCONSTRAINT : public TCONJUNCTION<L> {
  public:
    TWEAKCONSTRAINT(TCONJUNCTION<L> body, TERM weight, TERM level, bool isGenerated = false)
        : TCONJUNCTION<L>(std::move(body)), generated(isGenerated), weight_(weight), level_(level) {}

    const TERM &getWeight() const { return weight_; }
    const TERM &getLevel() const { return level_; }
    void setWeight(TERM weight) { weight_ = weight; }
    void setLevel(TERM level) { level_ = level; }
    bool generated;

  private:
    TERM weight_, level_;
};

template <class L>
std::ostream &operator<<(std::ostream &out, const TWEAKCONSTRAINT<L> &wc) {
    out << ":~ " << static_cast<const TCONJUNCTION<L> &>(wc) << ". [";
    if (wc.getWeight().isInt())
        out << wc.getWeight().getInt() / 1000;
    else
        out << wc.getWeight();
    return out << ':' << wc.getLevel() << ']';
}

template <class R>
class TPROGRAM : public std::vector<R> {
  public:
    using std::vector<R>::vector;
};

using LITERAL = TLITERAL<ATOM>;
using GLITERAL = TLITERAL<GATOM>;
using CONJUNCTION = TCONJUNCTION<LITERAL>;
using GCONJUNCTION = TCONJUNCTION<GLITERAL>;
using DISJUNCTION = TDISJUNCTION<ATOM>;
using GDISJUNCTION = TDISJUNCTION<GATOM>;
using RULE = TRULE<ATOM, LITERAL>;
using GRULE = TRULE<GATOM, GLITERAL>;
using CONSTRAINT = TCONSTRAINT<LITERAL>;
using GCONSTRAINT = TCONSTRAINT<GLITERAL>;
using WEAKCONSTRAINT = TWEAKCONSTRAINT<LITERAL>;
using GWEAKCONSTRAINT = TWEAKCONSTRAINT<GLITERAL>;
