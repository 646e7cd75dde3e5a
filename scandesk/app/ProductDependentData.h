#pragma once
// The product strings the application filters and picks sources by, from the string table.

#include <cstddef>
#include <string>

// In the application's namespace: the data source has a class of this name too.
namespace scandesk_app {

class ProductDependentData {
public:
    virtual ~ProductDependentData() = default;
    /// Copies the product family (string 137) when `buffer` is given and `size` is at least 34;
    /// answers whether it did.
    bool GetProductFamily(char* buffer, size_t size) const;
    /// As GetProductFamily, for the product name (string 135).
    bool GetProductName(char* buffer, size_t size) const;
    /// The ProductName looked for when no source was chosen yet (string 136).
    std::string GetDefaultSourceName() const;
};

} // namespace scandesk_app
