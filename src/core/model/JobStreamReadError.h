#pragma once

#include <exception>

// A job file that does not hold what its format promises: a wrong tag, a length beyond the
// end, or the end of the file where a value was due.
class JobStreamReadError : public std::exception
{
public:
    const char *what() const noexcept override { return "job file read error"; }
};
