#pragma once

// What the window system of this start can offer. Qt ends the process when it cannot open its
// platform, so the program asks first.
enum class DisplayState
{
    Screen,      // a display server answers
    Offscreen,   // a platform without a screen was chosen (offscreen, minimal): windows work
    Unreachable, // no display, or one that is named but does not answer
};

DisplayState currentDisplayState();
