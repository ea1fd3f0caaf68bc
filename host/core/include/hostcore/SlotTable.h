#pragma once
// The slots of the host's look-up indexes: open addressing, a power of two long, kept
// at most 3/4 full, probed in a line. A slot says whether it is taken (taken()); a
// default-made one is empty. What a slot holds and when two match is the owner's.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace kuv {

template <class Slot>
class SlotTable {
public:
    bool empty() const { return m_slots.empty(); }
    std::size_t takenCount() const { return m_taken; }
    void clear() {
        m_slots.clear();
        m_taken = 0;
    }
    // Room for `taken` slots in all; when it grows, hashOf(slot) places the taken ones again.
    template <class HashOf>
    void reserve(std::size_t taken, HashOf hashOf) {
        if (4 * taken <= 3 * m_slots.size()) return;
        std::size_t size = std::max<std::size_t>(16, 2 * m_slots.size());
        while (4 * taken > 3 * size) size *= 2;
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
        for (const Slot& s : old)
            if (s.taken()) *find(hashOf(s), [](const Slot&) { return false; }) = s;
    }
    // Along the line of hash: the first taken slot that match(slot) accepts, else the empty
    // slot that ends the line; null while there are no slots.
    template <class Match>
    Slot* find(std::size_t hash, Match match) {
        return const_cast<Slot*>(std::as_const(*this).find(hash, match));
    }
    template <class Match>
    const Slot* find(std::size_t hash, Match match) const {
        if (m_slots.empty()) return nullptr;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = (hash ^ (hash >> 32)) & mask;; i = (i + 1) & mask)
            if (!m_slots[i].taken() || match(m_slots[i])) return &m_slots[i];
    }
    // The empty slot find gave is filled by the caller.
    void took() { ++m_taken; }

private:
    std::vector<Slot> m_slots;
    std::size_t m_taken = 0;
};

} // namespace kuv
