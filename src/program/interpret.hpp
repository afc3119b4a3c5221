// Sets of ground atoms kept per predicate during grounding, and the interpretation of
// the grounding: atoms true for certain and atoms derivable but undefined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ostream>
#include <span>
#include <vector>

#include "program/large_array.hpp"
#include "program/probe_table.hpp"
#include "program/rule.hpp"

// The atoms of one predicate. Every atom is stored once, numbered by insertion; the
// order of the set (the atom order) is a list of those numbers, and for each pattern
// of bound argument positions that has been searched for, an index groups the numbers
// by the values at those positions, each group again in atom order.
//
// Keeping the atom order under insertion: new numbers are appended to a list's unsorted
// tail, and the next search that reads the list sorts the tail and merges it in. An
// erased atom is only marked; a list drops marked numbers when it is next read. So the
// cost of upkeep is paid by the reader, in proportion to what it reads, and a set that
// is filled while nobody searches it (an output delta) pays nothing but the appends.
//
// Cursors and iterators stay valid while the set is unchanged; adding, erasing or
// clearing invalidates them (searches of one set from several live cursors are fine).
class ATOMSET {
  public:
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ATOM;
        using difference_type = std::ptrdiff_t;
        using pointer = const ATOM *;
        using reference = const ATOM &;

        const ATOM &operator*() const { return atoms_[ids_[position_]]; }
        const ATOM *operator->() const { return &**this; }
        const_iterator &operator++() {
            ++position_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++position_;
            return before;
        }
        bool operator==(const const_iterator &other) const { return position_ == other.position_; }

      private:
        friend class ATOMSET;
        const ATOM *atoms_ = nullptr;
        const uint32_t *ids_ = nullptr;
        uint32_t position_ = 0;
    };

    // A cursor over atoms of one predicate in atom order; at its end when current equals end.
    struct FIND_RESULT {
        const_iterator current, end;
        bool atEnd() const { return current == end; }
        const ATOM &operator*() const { return *current; }
        const ATOM *operator->() const { return &*current; }
        void advance() { ++current; }
    };

    // Adds a copy of the atom unless an equal one is present; true if added.
    bool add(const ATOM &atom);
    bool add(ATOM &&atom);
    bool erase(const ATOM &atom);
    // Makes room for atoms in all, for a filler that knows how many are coming.
    void reserve(size_t atoms);
    // The arguments of a sought atom with the hash that every set files them under, so
    // that a search of several sets hashes them once.
    struct KEY {
        std::span<const TERM> params;
        uint32_t hash;
        explicit KEY(std::span<const TERM> arguments) : params(arguments), hash(hashAtom(0, arguments)) {}
    };

    bool contains(const ATOM &atom) const { return contains(KEY(atom.getParams())); }
    bool contains(std::span<const TERM> params) const { return contains(KEY(params)); }
    bool contains(const KEY &key) const { return findId(key.params, key.hash) != PROBE_TABLE::NONE; }
    void prefetch(const KEY &key) const { members_.prefetch(key.hash); }
    void clear();
    size_t size() const { return atoms_.size() - erasures_; }
    bool empty() const { return size() == 0; }

    // Every atom in no particular order, without bringing the set into atom order.
    template <class F>
    void forEachUnordered(F &&f) const {
        for (size_t id = 0; id < atoms_.size(); ++id)
            if (!erased_[id]) f(atoms_[id]);
    }
    // Moves every atom out to f, in no particular order, and leaves the set empty.
    template <class F>
    void drain(F &&f) {
        for (size_t id = 0; id < atoms_.size(); ++id)
            if (!erased_[id]) f(std::move(atoms_[id]));
        clear();
    }
    // Every atom in atom order.
    const_iterator begin() const;
    const_iterator end() const;
    void find(FIND_RESULT &result) const;
    // The atoms that agree with pattern on its bound positions (constants, and variables
    // bound in substitution), in atom order. Unbound positions are not looked at.
    void find(const ATOM &pattern, const TERM *substitution, FIND_RESULT &result) const;

  private:
    // Atom numbers: sorted in atom order up to sorted, unsorted after it.
    struct RUN {
        std::vector<uint32_t, LARGE_ARRAY_ALLOCATOR<uint32_t>> ids;
        uint32_t sorted = 0;
        uint32_t erasuresSeen = 0;  // value of erasures_ when the marked numbers were last dropped
    };
    struct BUCKET : RUN {
        uint32_t sample;  // an atom with the bucket's values, possibly erased since
    };
    // The atoms grouped by their values at the positions of mask (the first 64 positions).
    struct INDEX {
        uint64_t mask;
        PROBE_TABLE table;
        std::vector<BUCKET> buckets;
    };

    uint32_t findId(std::span<const TERM> params, uint32_t hash) const;
    template <class A>
    bool addOnce(A &&atom);
    void insert(ATOM &&atom, uint32_t hash);
    void settle(RUN &run) const;
    void sortIds(std::span<uint32_t> ids) const;
    void cursor(const RUN &run, FIND_RESULT &result) const;
    INDEX &indexFor(uint64_t mask) const;
    void enter(INDEX &index, uint32_t id) const;
    void compact();

    std::vector<ATOM, LARGE_ARRAY_ALLOCATOR<ATOM>>
        atoms_;  // by number; an erased atom stays until compaction
    std::vector<uint8_t, LARGE_ARRAY_ALLOCATOR<uint8_t>> erased_;  // by number
    PROBE_TABLE members_;                                          // the numbers of the atoms not erased
    uint32_t erasures_ = 0;                                        // atoms marked erased
    mutable RUN order_;
    mutable std::vector<INDEX> indexes_;
};

// One ATOMSET per predicate index, grown on insertion to the size of the predicate table.
// Clearing and walking cost in proportion to the predicates that got atoms since the last
// clear, not to the predicate table: the grounder clears its deltas once per component.
class VATOMSET {
  public:
    // Positions result on the first atom of atom's predicate; arguments play no role.
    void find(const ATOM &atom, ATOMSET::FIND_RESULT &result) const;
    // Positions result on the atoms of pattern's predicate that agree with its bound
    // positions under substitution (see ATOMSET::find).
    void find(const ATOM &pattern, const TERM *substitution, ATOMSET::FIND_RESULT &result) const;
    bool contains(const ATOM &atom) const { return contains(atom.getIndex(), atom.getParams()); }
    bool contains(unsigned predicate, std::span<const TERM> params) const {
        return contains(predicate, ATOMSET::KEY(params));
    }
    bool contains(unsigned predicate, const ATOMSET::KEY &key) const {
        return ofPredicate(predicate).contains(key);
    }
    void prefetch(unsigned predicate, const ATOMSET::KEY &key) const { ofPredicate(predicate).prefetch(key); }
    bool add(const ATOM &atom) { return slot(atom.getIndex()).add(atom); }
    bool add(ATOM &&atom) { return slot(atom.getIndex()).add(std::move(atom)); }
    bool erase(const ATOM &atom);
    // Makes room for atoms of predicate in all (see ATOMSET::reserve).
    void reserve(unsigned predicate, size_t atoms) { slot(predicate).reserve(atoms); }
    // Erases every atom, keeping the slots.
    void clear();
    // The atoms of one predicate (empty when it has none).
    const ATOMSET &ofPredicate(unsigned predicate) const;
    size_t slots() const { return sets_.size(); }
    size_t size() const;

    // Every atom, predicate slots in index order, atoms in set order.
    template <class F>
    void forEach(F &&f) const {
        for (unsigned predicate : usedSlots())
            for (const ATOM &atom : *sets_[predicate]) f(atom);
    }
    // Moves every atom out to f, in no particular order, and leaves the sets empty.
    template <class F>
    void drain(F &&f) {
        for (unsigned predicate : usedSlots()) sets_[predicate]->drain(f);
        clear();
    }

  private:
    // The slot of predicate, created if need be and listed as used.
    ATOMSET &slot(unsigned predicate);
    // The predicates that got an atom since the last clear, in index order.
    const std::vector<unsigned> &usedSlots() const;

    std::vector<std::unique_ptr<ATOMSET>> sets_;  // null until the predicate gets an atom
    std::vector<uint8_t> listed_;                 // by predicate: in used_
    mutable std::vector<unsigned> used_;          // each predicate once; sorted when read
    mutable bool usedSorted_ = true;
};

// The interpretation of the grounding. An atom is never in both sets.
class INTERPRET {
  public:
    VATOMSET positive;   // true in every answer set
    VATOMSET undefined;  // derivable, not certain

    // Inserts the atom into positive and removes it from undefined.
    void addPositive(const ATOM &atom, bool = false);
    void addPositive(ATOM &&atom);
    bool isTrue(const LITERAL &literal) const;
    void clear() {
        positive.clear();
        undefined.clear();
    }
};

std::ostream &operator<<(std::ostream &out, const INTERPRET &interpretation);
