/* A stand-in for the maker's path library, for tests only: its three functions answer from the
 * environment (KQ_PATHCONF_LOG_DIR, KQ_PATHCONF_INI_DIR, KQ_PATHCONF_MAX_LOG) and fail (1) for a
 * variable that is not set. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static int copy_folder(const char* name, char* buffer, int size) {
    const char* value = getenv(name);
    if (value == NULL || buffer == NULL || size <= 0 || (int)strlen(value) >= size) {
        return 1;
    }
    strcpy(buffer, value);
    return 0;
}

__attribute__((visibility("default"))) int KQSRV_GetLogDirectory(char* buffer, int size) {
    return copy_folder("KQ_PATHCONF_LOG_DIR", buffer, size);
}

__attribute__((visibility("default"))) int KQSRV_GetIniDirectory(char* buffer, int size) {
    return copy_folder("KQ_PATHCONF_INI_DIR", buffer, size);
}

__attribute__((visibility("default"))) int KQSRV_GetMaxLogSize(uint32_t* size) {
    const char* value = getenv("KQ_PATHCONF_MAX_LOG");
    if (value == NULL || size == NULL) {
        return 1;
    }
    *size = (uint32_t)strtoul(value, NULL, 10);
    return 0;
}
