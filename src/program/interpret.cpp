#include "program/interpret.hpp"

#include <algorithm>
#include <bit>
#include <cassert>

namespace {

const ATOMSET emptySet;

// Positions of an index key: the first 64 arguments, one bit each.
constexpr unsigned kKeyPositions = 64;

// A term as one word, the form in which index keys are hashed and compared.
uint64_t wordOf(const TERM &t) { return uint64_t{t.getType()} << 32 | t.getIndex(); }

// The hash of a key: the words wordAt(j) at the positions j of mask.
template <class WORD>
uint32_t hashKey(uint64_t mask, WORD &&wordAt) {
    uint64_t h = mask;
    for (uint64_t m = mask; m; m &= m - 1) {
        h = (h ^ wordAt(std::countr_zero(m))) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    return static_cast<uint32_t>(h ^ h >> 32);
}

// True when params hold the key's words at the positions of mask.
template <class WORD>
bool sameKey(uint64_t mask, std::span<const TERM> params, WORD &&wordAt) {
    for (uint64_t m = mask; m; m &= m - 1) {
        unsigned j = std::countr_zero(m);
        if (wordOf(params[j]) != wordAt(j)) return false;
    }
    return true;
}

}  // namespace

// --- atom set: storage and membership ---

uint32_t ATOMSET::findId(std::span<const TERM> params, uint32_t hash) const {
    return members_.find(hash,
                         [&](uint32_t id) { return std::ranges::equal(atoms_[id].getParams(), params); });
}

template <class A>
bool ATOMSET::addOnce(A &&atom) {
    uint32_t hash = hashAtom(0, atom.getParams());
    if (findId(atom.getParams(), hash) != PROBE_TABLE::NONE) return false;
    insert(ATOM(std::forward<A>(atom)), hash);
    return true;
}

bool ATOMSET::add(const ATOM &atom) { return addOnce(atom); }
bool ATOMSET::add(ATOM &&atom) { return addOnce(std::move(atom)); }

void ATOMSET::insert(ATOM &&atom, uint32_t hash) {
    // Aggregate atoms are body literals only, and they have no atom order to be kept in.
    assert(!atom.isAggregate());
    uint32_t id = static_cast<uint32_t>(atoms_.size());
    atoms_.push_back(std::move(atom));
    erased_.push_back(0);
    members_.insert(id, hash);
    order_.ids.push_back(id);
    for (INDEX &index : indexes_) enter(index, id);
}

void ATOMSET::reserve(size_t atoms) {
    atoms_.reserve(atoms);
    erased_.reserve(atoms);
    order_.ids.reserve(atoms);
    members_.reserve(static_cast<uint32_t>(atoms));
}

bool ATOMSET::erase(const ATOM &atom) {
    uint32_t hash = hashAtom(0, atom.getParams());
    uint32_t id = findId(atom.getParams(), hash);
    if (id == PROBE_TABLE::NONE) return false;
    members_.erase(id, hash);
    erased_[id] = 1;
    ++erasures_;
    if (erasures_ > 32 && erasures_ > size()) compact();
    return true;
}

// Renumbers the atoms that are left, in atom order, and drops the indexes; they are
// rebuilt on the next search that needs them.
void ATOMSET::compact() {
    settle(order_);
    auto live = std::move(order_.ids);
    auto atoms = std::move(atoms_);
    clear();
    indexes_.clear();
    for (uint32_t id : live) {
        uint32_t hash = hashAtom(0, atoms[id].getParams());
        insert(std::move(atoms[id]), hash);
    }
}

void ATOMSET::clear() {
    atoms_.clear();
    erased_.clear();
    members_.clear();
    erasures_ = 0;
    order_.ids.clear();
    order_.sorted = order_.erasuresSeen = 0;
    for (INDEX &index : indexes_) {
        index.table.clear();
        index.buckets.clear();
    }
}

// --- atom set: ordered runs and indexes ---

// Brings a run into atom order without erased numbers: drops the erased ones if there
// were erasures since the run was last settled, sorts the appended tail and merges it
// into the sorted part. Appends in atom order, the common case, skip sort and merge.
void ATOMSET::settle(RUN &run) const {
    auto &ids = run.ids;
    if (run.erasuresSeen != erasures_) {
        uint32_t kept = 0, keptSorted = 0;
        for (uint32_t r = 0; r < ids.size(); ++r) {
            if (erased_[ids[r]]) continue;
            if (r < run.sorted) ++keptSorted;
            ids[kept++] = ids[r];
        }
        ids.resize(kept);
        run.sorted = keptSorted;
        run.erasuresSeen = erasures_;
    }
    if (run.sorted == ids.size()) return;
    auto less = [this](uint32_t a, uint32_t b) { return atoms_[a].compare(atoms_[b]) < 0; };
    auto tail = ids.begin() + run.sorted;
    if (!std::is_sorted(tail, ids.end(), less)) sortIds(std::span<uint32_t>(tail, ids.end()));
    if (tail != ids.begin() && less(*tail, tail[-1])) std::inplace_merge(ids.begin(), tail, ids.end(), less);
    run.sorted = static_cast<uint32_t>(ids.size());
}

namespace {

// A term as a word that sorts like the term: type first, then an integer by its value and
// any other term by its index.
uint64_t sortKey(const TERM &t) {
    uint32_t value = t.isInt()    ? static_cast<uint32_t>(t.getInt()) ^ 0x80000000u
                     : t.isNull() ? 0
                                  : t.getIndex();
    return uint64_t{t.getType()} << 32 | value;
}

}  // namespace

// Atom order, with the first two arguments of every atom read once into a key beside its
// number: a large set (the atoms to be printed) is sorted without looking up each
// argument at every comparison.
void ATOMSET::sortIds(std::span<uint32_t> ids) const {
    auto less = [this](uint32_t a, uint32_t b) { return atoms_[a].compare(atoms_[b]) < 0; };
    if (ids.size() < 64) {
        std::sort(ids.begin(), ids.end(), less);
        return;
    }
    struct KEYED {
        uint64_t first, second;
        uint32_t id;
    };
    std::vector<KEYED> keyed;
    keyed.reserve(ids.size());
    for (uint32_t id : ids) {
        std::span<const TERM> params = atoms_[id].getParams();
        keyed.push_back(
            {params.size() > 0 ? sortKey(params[0]) : 0, params.size() > 1 ? sortKey(params[1]) : 0, id});
    }
    bool longer = atoms_[ids[0]].getArity() > 2;
    std::sort(keyed.begin(), keyed.end(), [&](const KEYED &a, const KEYED &b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second != b.second) return a.second < b.second;
        return longer && less(a.id, b.id);
    });
    for (size_t k = 0; k < keyed.size(); ++k) ids[k] = keyed[k].id;
}

void ATOMSET::cursor(const RUN &run, FIND_RESULT &result) const {
    result.current.atoms_ = result.end.atoms_ = atoms_.data();
    result.current.ids_ = result.end.ids_ = run.ids.data();
    result.current.position_ = 0;
    result.end.position_ = static_cast<uint32_t>(run.ids.size());
}

// Puts atom number id into the bucket of its key, creating the bucket on first sight.
void ATOMSET::enter(INDEX &index, uint32_t id) const {
    std::span<const TERM> params = atoms_[id].getParams();
    auto wordAt = [&](unsigned j) { return wordOf(params[j]); };
    uint32_t hash = hashKey(index.mask, wordAt);
    uint32_t b = index.table.find(hash, [&](uint32_t c) {
        return sameKey(index.mask, atoms_[index.buckets[c].sample].getParams(), wordAt);
    });
    if (b == PROBE_TABLE::NONE) {
        b = static_cast<uint32_t>(index.buckets.size());
        BUCKET bucket;
        bucket.erasuresSeen = erasures_;
        bucket.sample = id;
        index.buckets.push_back(std::move(bucket));
        index.table.insert(b, hash);
    }
    index.buckets[b].ids.push_back(id);
}

// The index for mask, built from the atom order on first use so that every bucket
// starts sorted.
ATOMSET::INDEX &ATOMSET::indexFor(uint64_t mask) const {
    for (INDEX &index : indexes_)
        if (index.mask == mask) return index;
    settle(order_);
    INDEX &index = indexes_.emplace_back();
    index.mask = mask;
    for (uint32_t id : order_.ids) enter(index, id);
    for (BUCKET &bucket : index.buckets) bucket.sorted = static_cast<uint32_t>(bucket.ids.size());
    return index;
}

ATOMSET::const_iterator ATOMSET::begin() const {
    FIND_RESULT all;
    find(all);
    return all.current;
}

ATOMSET::const_iterator ATOMSET::end() const {
    FIND_RESULT all;
    find(all);
    return all.end;
}

void ATOMSET::find(FIND_RESULT &result) const {
    settle(order_);
    cursor(order_, result);
}

void ATOMSET::find(const ATOM &pattern, const TERM *substitution, FIND_RESULT &result) const {
    std::span<const TERM> params = pattern.getParams();
    auto valueAt = [&](unsigned j) {
        return params[j].isVar() ? substitution[params[j].getIndex()] : params[j];
    };
    uint64_t mask = 0;
    for (unsigned j = 0; j < params.size() && j < kKeyPositions; ++j)
        if (!valueAt(j).isNull()) mask |= uint64_t{1} << j;
    if (mask == 0) return find(result);
    result = FIND_RESULT();
    if (empty()) return;
    INDEX &index = indexFor(mask);
    auto wordAt = [&](unsigned j) { return wordOf(valueAt(j)); };
    uint32_t hash = hashKey(mask, wordAt);
    uint32_t b = index.table.find(
        hash, [&](uint32_t c) { return sameKey(mask, atoms_[index.buckets[c].sample].getParams(), wordAt); });
    if (b == PROBE_TABLE::NONE) return;
    settle(index.buckets[b]);
    cursor(index.buckets[b], result);
}

// --- per-predicate sets ---

void VATOMSET::find(const ATOM &atom, ATOMSET::FIND_RESULT &result) const {
    ofPredicate(atom.getIndex()).find(result);
}

void VATOMSET::find(const ATOM &pattern, const TERM *substitution, ATOMSET::FIND_RESULT &result) const {
    ofPredicate(pattern.getIndex()).find(pattern, substitution, result);
}

const ATOMSET &VATOMSET::ofPredicate(unsigned predicate) const {
    return predicate < sets_.size() && sets_[predicate] ? *sets_[predicate] : emptySet;
}

ATOMSET &VATOMSET::slot(unsigned predicate) {
    if (sets_.size() <= predicate) {
        sets_.resize(std::max<size_t>(ATOM::Predicates.size(), predicate + 1));
        listed_.resize(sets_.size(), 0);
    }
    if (!sets_[predicate]) sets_[predicate] = std::make_unique<ATOMSET>();
    if (!listed_[predicate]) {
        listed_[predicate] = 1;
        usedSorted_ = usedSorted_ && (used_.empty() || used_.back() < predicate);
        used_.push_back(predicate);
    }
    return *sets_[predicate];
}

const std::vector<unsigned> &VATOMSET::usedSlots() const {
    if (!usedSorted_) std::sort(used_.begin(), used_.end());
    usedSorted_ = true;
    return used_;
}

bool VATOMSET::erase(const ATOM &atom) {
    unsigned p = atom.getIndex();
    return p < sets_.size() && sets_[p] && sets_[p]->erase(atom);
}

void VATOMSET::clear() {
    for (unsigned predicate : used_) {
        sets_[predicate]->clear();
        listed_[predicate] = 0;
    }
    used_.clear();
    usedSorted_ = true;
}

size_t VATOMSET::size() const {
    size_t n = 0;
    for (unsigned predicate : used_) n += sets_[predicate]->size();
    return n;
}

// --- interpretation ---

void INTERPRET::addPositive(const ATOM &atom, bool) {
    positive.add(atom);
    undefined.erase(atom);
}

void INTERPRET::addPositive(ATOM &&atom) {
    undefined.erase(atom);
    positive.add(std::move(atom));
}

bool INTERPRET::isTrue(const LITERAL &literal) const {
    const ATOM &atom = literal.getAtom();
    if (!literal.isNegative()) return positive.contains(atom);
    return !positive.contains(atom) && !undefined.contains(atom);
}

std::ostream &operator<<(std::ostream &out, const INTERPRET &interpretation) {
    out << "< {";
    interpretation.positive.forEach([&](const ATOM &a) { out << a << ' '; });
    out << "} , {";
    interpretation.undefined.forEach([&](const ATOM &a) { out << a << ' '; });
    return out << "} >";
}
