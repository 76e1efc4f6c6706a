#pragma once
// The reactors of a host service, called synchronously in the order they were added.

#include <algorithm>
#include <vector>

template <class Reactor>
class TsReactorList {
public:
    // A reactor is added once; null is ignored.
    void add(Reactor* r) {
        if (r && !has(r)) m_reactors.push_back(r);
    }
    void remove(const Reactor* r) { std::erase(m_reactors, r); }
    bool has(const Reactor* r) const { return std::find(m_reactors.begin(), m_reactors.end(), r) != m_reactors.end(); }
    size_t size() const { return m_reactors.size(); }
    bool empty() const { return m_reactors.empty(); }

    // Over a copy of the list, so that a reactor may add or remove reactors (itself included)
    // while it is told; one removed meanwhile is not called.
    template <class F>
    void forEach(F f) const {
        const std::vector<Reactor*> copy = m_reactors;
        for (Reactor* r : copy)
            if (has(r)) f(r);
    }

private:
    std::vector<Reactor*> m_reactors;
};
