#pragma once

// The object type of our JSON values: nlohmann's ordered_map (members in the order they came,
// the first of duplicate keys keeping its place) with an index for large objects. ordered_map
// finds a key by a linear scan, so a server could make parsing quadratic with one object of many
// members. Beyond kIndexedFrom members, lookups go through a tree of the keys: a tree rather
// than a hash, so that no choice of keys makes it slow.

#include <algorithm>
#include <cstddef>
#include <map>
#include <nlohmann/ordered_map.hpp>
#include <stdexcept>
#include <string>
#include <utility>

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct IndexedOrderedMap : nlohmann::ordered_map<Key, T, IgnoredLess, Allocator> {
    using Base = nlohmann::ordered_map<Key, T, IgnoredLess, Allocator>;
    using Container = typename Base::Container;
    using Base::Base;
    using typename Base::const_iterator;
    using typename Base::iterator;
    using typename Base::key_type;
    using typename Base::size_type;
    using typename Base::value_type;

    static constexpr size_type kIndexedFrom = 16;

    template <class KeyType>
    std::pair<iterator, bool> emplace(KeyType&& key, T&& t) {
        makeRoomForOneMore();
        if (this->size() < kIndexedFrom)
            return Base::emplace(std::forward<KeyType>(key), std::move(t));
        if (auto found = find(key); found != this->end())
            return {found, false};
        Container::emplace_back(std::forward<KeyType>(key), std::move(t));
        if (mIndexedCount + 1 == this->size()) {
            mIndex.emplace(this->back().first, this->size() - 1);
            ++mIndexedCount;
        }
        return {std::prev(this->end()), true};
    }

    template <class KeyType>
    T& operator[](KeyType&& key) {
        return emplace(std::forward<KeyType>(key), T{}).first->second;
    }
    template <class KeyType>
    const T& operator[](KeyType&& key) const {
        return at(std::forward<KeyType>(key));
    }

    template <class KeyType>
    T& at(KeyType&& key) {
        const auto found = find(key);
        if (found == this->end())
            throw std::out_of_range("key not found");
        return found->second;
    }
    template <class KeyType>
    const T& at(KeyType&& key) const {
        const auto found = find(key);
        if (found == this->end())
            throw std::out_of_range("key not found");
        return found->second;
    }

    template <class KeyType>
    size_type count(KeyType&& key) const {
        return find(key) == this->end() ? 0 : 1;
    }

    template <class KeyType>
    iterator find(const KeyType& key) {
        return this->begin() + position(key);
    }
    template <class KeyType>
    const_iterator find(const KeyType& key) const {
        return this->begin() + position(key);
    }

    std::pair<iterator, bool> insert(value_type&& value) {
        return emplace(value.first, std::move(value.second));
    }
    std::pair<iterator, bool> insert(const value_type& value) {
        return emplace(value.first, T(value.second));
    }
    template <typename InputIt, typename = typename Base::template require_input_iter<InputIt>>
    void insert(InputIt first, InputIt last) {
        for (auto it = first; it != last; ++it)
            insert(*it);
    }

    // Erasing moves the members after it: the index is made again when next needed.
    template <class KeyType>
    size_type erase(KeyType&& key) {
        forget();
        return Base::erase(std::forward<KeyType>(key));
    }
    iterator erase(iterator pos) {
        forget();
        return Base::erase(pos);
    }
    iterator erase(iterator first, iterator last) {
        forget();
        return Base::erase(first, last);
    }
    void clear() noexcept {
        forget();
        Base::clear();
    }

private:
    // A member's pair has a const key, so its move may throw, and std::vector copies such
    // elements when it grows: every growth would copy all member values, whole subtrees, over
    // again. Growing here moves the values instead (the keys are copied).
    void makeRoomForOneMore() {
        if (this->size() < this->capacity())
            return;
        Container grown;
        grown.reserve(std::max<size_type>(4, 2 * this->capacity()));
        for (auto& member : static_cast<Container&>(*this))
            grown.emplace_back(member.first, std::move(member.second));
        static_cast<Container&>(*this).swap(grown);
    }

    // The position of `key`, or size() when it is not a member.
    template <class KeyType>
    size_type position(const KeyType& key) const {
        if (this->size() < kIndexedFrom) {
            for (auto it = this->begin(); it != this->end(); ++it) {
                if (it->first == key)
                    return static_cast<size_type>(it - this->begin());
            }
            return this->size();
        }
        if (mIndexedCount != this->size())
            reindex();
        const auto found = mIndex.find(key);
        return found == mIndex.end() ? this->size() : found->second;
    }

    void reindex() const {
        mIndex.clear();
        for (size_type i = 0; i < this->size(); ++i)
            mIndex.emplace(Container::operator[](i).first, i);  // the first of duplicates wins
        mIndexedCount = this->size();
    }

    void forget() {
        mIndex.clear();
        mIndexedCount = 0;
    }

    mutable std::map<Key, size_type, std::less<>> mIndex;
    mutable size_type mIndexedCount = 0;
};
