#pragma once
// The product strings of the source's identity and the id of its per-user folder name.

#include <cstddef>

namespace netsource_app {

class ProductDependentData {
public:
    /// Version of the product: 1.0.
    static void GetVersion(unsigned* major, unsigned* minor);
    /// Copies the product family into `field` when it is given and holds at least a TW_STR32
    /// (34 bytes); answers whether it did.
    static bool GetProductFamily(char* field, size_t size);
    /// As GetProductFamily, for the product name.
    static bool GetProductName(char* field, size_t size);
    /// String-table id of the per-user settings folder name.
    static unsigned FolderStringId() { return 51; }
};

} // namespace netsource_app
