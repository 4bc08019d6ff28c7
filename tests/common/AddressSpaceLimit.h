#pragma once

#include <sys/resource.h>

// While it lives, the process cannot map more than the given number of bytes beyond what it has
// mapped already: an allocation in proportion to what a hostile file claims fails at once (and
// the test with it) instead of passing unseen on a machine with memory to spare.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(rlim_t moreBytes);
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit &) = delete;
    AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;

private:
    rlimit m_previous{};
};
