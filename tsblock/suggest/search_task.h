#pragma once
// What a caller implements to ask for a similar-block search.

class IBlockSearchTask {
public:
    virtual ~IBlockSearchTask() = default;
};
