#pragma once
// The root of the option records a writer receives with Open or Attach. The save flow makes them
// and owns them; a writer keeps a pointer and reads the record of its own kind.

class CImgOption {
public:
    CImgOption() = default;
    virtual ~CImgOption() = default;
};
