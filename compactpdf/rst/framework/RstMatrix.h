#pragma once

#include "compactpdf/rst/framework/FixedReal.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

/// A small dense row-major matrix (1 x 3 up to 5 x 5) of doubles or of FixedReal<long, 12>, for colour-space
/// matrices and geometric transforms. Accuracy first: products and determinants add their terms in order of
/// increasing magnitude, and an inverse is cached in both directions, so inverting twice gives back the
/// starting values without arithmetic. Every operation that changes the elements drops the cached inverse.
///
/// determinant and inverse serve 3 x 3 and 4 x 4 matrices (a 4 x 4 one is an affine transform: its
/// determinant and linear part are those of the upper-left 3 x 3, its last column the translation).
template <class T> class RstMatrix {
public:
    static constexpr bool kIsDouble = std::is_same_v<T, double>;

    /// rows x cols copied from the row-major elements, or zeros when elements is null. affine is carried by
    /// copies and inverses; no arithmetic here reads it.
    RstMatrix(int rows, int cols, const T* elements, bool affine);
    /// A zero matrix.
    RstMatrix(int rows, int cols, bool affine);
    /// Deep copy, cached inverse included.
    RstMatrix(const RstMatrix& other) = default;
    RstMatrix& operator=(const RstMatrix& other) = default;

    /// this = this x other; each element's terms are added smallest magnitude first. Inner sizes that do
    /// not agree report -2 under "RstMatrix::operator*=()" and leave the matrix unchanged.
    RstMatrix& operator*=(const RstMatrix& other) requires std::is_same_v<T, double>;

    /// this x other as a new matrix (a copy of this multiplied in place by other, so with the same summation
    /// and the same refusal of mismatched sizes); neither operand changes.
    RstMatrix operator*(const RstMatrix& other) const requires std::is_same_v<T, double> {
        RstMatrix product(*this);
        product *= other;
        return product;
    }

    /// Every element times factor (for FixedReal the fixed-point product, flooring).
    void scale(T factor);

    /// Square with exactly 1 on the diagonal and exactly 0 elsewhere.
    bool is_identity() const requires std::is_same_v<T, double>;

    /// The determinant of a 3 x 3 matrix, or of the upper-left 3 x 3 of a 4 x 4 one; 0 for other sizes.
    T determinant() const;

    /// A new matrix holding the inverse, or null for a matrix that is not square, not 3 x 3 or 4 x 4, or
    /// whose determinant is exactly 0. The answer caches this matrix as its own inverse.
    std::unique_ptr<RstMatrix> inverse() const;

    /// A new (rows + 1) x (cols + 1) matrix: this one in the upper left, zeros in the added row and column,
    /// 1 in the lower-right corner; not affine.
    std::unique_ptr<RstMatrix> to_affine() const requires std::is_same_v<T, double>;

    /// A new (rows - 1) x (cols - 1) matrix: the upper-left part; not affine.
    std::unique_ptr<RstMatrix> linear_part() const;

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    bool affine() const { return m_affine; }
    const T& at(int row, int col) const { return m_elements[static_cast<size_t>(row * m_cols + col)]; }
    const std::vector<T>& elements() const { return m_elements; }
    bool has_cached_inverse() const { return !m_inverse.empty(); }

private:
    std::vector<T> m_elements;
    int m_rows;
    int m_cols;
    // Elements of this matrix's inverse when known; empty otherwise.
    std::vector<T> m_inverse;
    bool m_affine;
};

extern template class RstMatrix<double>;
// The fixed-point matrix's out-of-line members are instantiated one by one in RstMatrix.cpp (not the members
// for doubles only); its inline members are instantiated where they are used.
