#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/name_compare.h"

namespace engine {

using ObjectId = std::int32_t;

// What every stored definition starts with: a name (at most 255 8-bit characters) and an id
// unique in the whole database.
struct MetaObjectDef {
    std::string name;
    ObjectId objectId = -1;
};

// An ordered list of definitions, found by name (without regard to case) or by id. Finding
// returns null rather than failing; callers decide what a missing definition means.
template <class Def>
class MetaObjectDefs {
public:
    Def& add(std::unique_ptr<Def> def) { return *items_.emplace_back(std::move(def)); }
    void removeAt(std::size_t i) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i)); }
    void clear() { items_.clear(); }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    Def& operator[](std::size_t i) { return *items_[i]; }
    const Def& operator[](std::size_t i) const { return *items_[i]; }

    Def* find(std::string_view name) const
    {
        for (const auto& d : items_)
            if (namesEqual(d->name, name))
                return d.get();
        return nullptr;
    }
    Def* findById(ObjectId id) const
    {
        for (const auto& d : items_)
            if (d->objectId == id)
                return d.get();
        return nullptr;
    }
    // Position of the definition called `name`, or -1.
    int indexOf(std::string_view name) const
    {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (namesEqual(items_[i]->name, name))
                return static_cast<int>(i);
        return -1;
    }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<std::unique_ptr<Def>> items_;
};

} // namespace engine
