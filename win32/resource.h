// The executable's resources (quorvel.rc), by number.
#pragma once

#define IDI_QUORVEL 1
#define IDI_DROPPER 2
#define IDC_DROPPER 3
#define IDR_CAPTIONS_FONT 4
