#pragma once

// Without TZ, the C library looks at /etc/localtime again for every local time it converts: a
// file system call per entry when an archive is opened, listed or written. Naming that same
// file in TZ keeps the conversion as it was and lets the library read the zone once. Called
// first thing at start-up, before any thread runs, for every mode of the program; a TZ that is
// set stays as it is.
void pinLocalTimeZone();
