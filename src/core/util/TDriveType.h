#pragma once

#include <initializer_list>

// Kinds of drives; the values follow the drive type codes 0 to 6 of the original platform, so
// that a set of them keeps its meaning wherever it is stored.
enum class TDriveType
{
    dtUnknown = 0,
    dtNoDrive = 1,
    dtFloppy = 2,
    dtFixed = 3,
    dtNetwork = 4,
    dtCDROM = 5,
    dtRAM = 6,
};

// A set of drive types: one bit per type, bit n for the type with the value n.
class DriveTypeSet
{
public:
    constexpr DriveTypeSet() = default;
    constexpr DriveTypeSet(std::initializer_list<TDriveType> types)
    {
        for (TDriveType type : types)
            m_bits |= bit(type);
    }

    constexpr bool contains(TDriveType type) const { return (m_bits & bit(type)) != 0; }
    constexpr bool operator==(const DriveTypeSet &) const = default;

private:
    static constexpr unsigned bit(TDriveType type) { return 1u << static_cast<unsigned>(type); }
    unsigned m_bits = 0;
};

// The drives a folder tree shows unless told otherwise.
inline constexpr DriveTypeSet DefaultDriveTypes{TDriveType::dtFloppy, TDriveType::dtFixed,
                                                TDriveType::dtNetwork, TDriveType::dtCDROM,
                                                TDriveType::dtRAM};
