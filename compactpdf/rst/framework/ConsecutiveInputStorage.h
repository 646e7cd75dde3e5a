#pragma once

#include <cstddef>
#include <vector>

#include "compactpdf/rst/framework/EmptyInputStorage.h"
#include "compactpdf/rst/framework/InputStorage.h"

/// Several input storages read as one, in order. The members belong to the caller and are read
/// from the positions they have when the storage is made (they are not rewound); a member is
/// rewound when reading or moving forward enters it and sent to its end when moving back enters it.
class ConsecutiveInputStorage : public InputStorage {
public:
    /// Copies the member pointers (null pointers are left out); the current member is the first.
    explicit ConsecutiveInputStorage(const std::vector<InputStorage*>& members);

    ConsecutiveInputStorage(const ConsecutiveInputStorage&) = delete;
    ConsecutiveInputStorage& operator=(const ConsecutiveInputStorage&) = delete;

    bool bad() const override;
    void close() override;
    int get() override;
    int32_t read(void* buf, int32_t n) override;
    int32_t tell() override;
    int32_t move(int32_t d) override;
    int32_t size() override;
    bool rewind() override;
    bool to_end() override;

private:
    EmptyInputStorage m_sentinel;
    std::vector<InputStorage*> m_members; // ends with &m_sentinel
    std::size_t m_current = 0;            // m_members.size() once closed
};
