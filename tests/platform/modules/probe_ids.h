#pragma once
// Ids shared by the probe module's resource script and the tests that read them.

#define IDS_PROBE_NAME 1
#define IDS_PROBE_JAPANESE 2
#define IDS_PROBE_ESCAPES 3
#define IDS_PROBE_TITLE 10
#define IDB_PROBE_PAYLOAD 131
