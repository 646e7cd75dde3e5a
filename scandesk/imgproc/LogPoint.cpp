#include "scandesk/imgproc/LogPoint.h"

#include <cmath>
#include <cstdio>

const char* LogPoint::Text() const {
    static char buffer[96];
    std::snprintf(buffer, sizeof buffer, "LogPoint(%f, %f)", x, y);
    return buffer;
}

LogPoint LogPoint::Unit() const {
    const double length = std::sqrt(x * x + y * y);
    return LogPoint{x / length, y / length};
}
