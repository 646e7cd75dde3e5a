#pragma once

/// Tag base of the JBIG option and header classes; carries nothing.
class RstJBIGTypes {};
