#pragma once
// A width and a height, as windows and images are sized.

template <class T>
struct TsSize {
    T width{};
    T height{};
    friend bool operator==(const TsSize&, const TsSize&) = default;
};
