#include "compactpdf/rst/framework/RstMatrix.h"

// Sums are formed smallest magnitude first so that large terms of opposite sign cancel before the small
// ones are added: [1e16, 1, -1e16, 1] . [1, 1, 1, 1] is 2 this way and 1 left to right. The sort is an
// insertion sort, which keeps terms of equal magnitude in the order they were listed.

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Fixed = FixedReal<long, 12>;

// Adds n terms smallest magnitude first; the terms are reordered in place.
double sorted_sum(double* terms, int n) {
    for (int i = 1; i < n; ++i) {
        const double t = terms[i];
        int j = i - 1;
        while (j >= 0 && std::fabs(terms[j]) > std::fabs(t)) {
            terms[j + 1] = terms[j];
            --j;
        }
        terms[j + 1] = t;
    }
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += terms[i];
    }
    return sum;
}

// Rule of Sarrus on the 3 x 3 elements a b c / d e f / g h i taken with a row stride.
double determinant3(const double* m, int stride) {
    const double a = m[0], b = m[1], c = m[2];
    const double d = m[stride], e = m[stride + 1], f = m[stride + 2];
    const double g = m[2 * stride], h = m[2 * stride + 1], i = m[2 * stride + 2];
    double terms[6] = {a * e * i, b * f * g, c * d * h, -(a * f * h), -(b * d * i), -(c * e * g)};
    return sorted_sum(terms, 6);
}

// The fixed-point determinant: each term formed as (x . y) . z with the flooring product, summed in 32 bits.
Fixed determinant3(const Fixed* m, int stride) {
    const Fixed a = m[0], b = m[1], c = m[2];
    const Fixed d = m[stride], e = m[stride + 1], f = m[stride + 2];
    const Fixed g = m[2 * stride], h = m[2 * stride + 1], i = m[2 * stride + 2];
    return (a * e) * i + (b * f) * g + (c * d) * h - (a * f) * h - (b * d) * i - (c * e) * g;
}

enum class TranslationOrder { Row0First, Row2First };

// Inverts a 3 x 3 matrix, or a 4 x 4 affine one (the last row is left as it was), of doubles in place.
void invert_in_place(double* m, int n, TranslationOrder order) {
    const int s = n; // row stride
    const double D = determinant3(m, s);
    const double a = m[0], b = m[1], c = m[2];
    const double d = m[s], e = m[s + 1], f = m[s + 2];
    const double g = m[2 * s], h = m[2 * s + 1], i = m[2 * s + 2];
    const double inv[9] = {
        (e * i - f * h) / D, (c * h - b * i) / D, (b * f - c * e) / D,
        (f * g - d * i) / D, (a * i - c * g) / D, (c * d - a * f) / D,
        (d * h - e * g) / D, (b * g - a * h) / D, (a * e - b * d) / D,
    };
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            m[r * s + col] = inv[r * 3 + col];
        }
    }
    if (n == 4) {
        // The translation t becomes -(L^-1 t).
        const double t0 = m[3], t1 = m[s + 3], t2 = m[2 * s + 3];
        for (int r = 0; r < 3; ++r) {
            const double* row = inv + r * 3;
            const double sum = order == TranslationOrder::Row0First ? row[0] * t0 + row[2] * t2 + row[1] * t1
                                                                    : row[2] * t2 + row[1] * t1 + row[0] * t0;
            m[r * s + 3] = -sum;
        }
    }
}

bool invertible_size(int rows, int cols) {
    return rows == cols && (rows == 3 || rows == 4);
}

} // namespace

template <class T>
RstMatrix<T>::RstMatrix(int rows, int cols, const T* elements, bool affine)
    : m_elements(static_cast<size_t>(std::max(rows, 0) * std::max(cols, 0))), m_rows(std::max(rows, 0)),
      m_cols(std::max(cols, 0)), m_affine(affine) {
    if (elements != nullptr) {
        std::copy(elements, elements + m_elements.size(), m_elements.begin());
    }
}

template <class T>
RstMatrix<T>::RstMatrix(int rows, int cols, bool affine) : RstMatrix(rows, cols, nullptr, affine) {}

template <class T>
RstMatrix<T>& RstMatrix<T>::operator*=(const RstMatrix& other) requires std::is_same_v<T, double> {
    if (m_cols != other.m_rows) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstMatrix::operator*=()");
        return *this;
    }
    const int n = m_cols;
    std::vector<double> terms(static_cast<size_t>(n));
    std::vector<double> product(static_cast<size_t>(m_rows * other.m_cols));
    for (int i = 0; i < m_rows; ++i) {
        for (int j = 0; j < other.m_cols; ++j) {
            for (int k = 0; k < n; ++k) {
                terms[static_cast<size_t>(k)] = at(i, k) * other.at(k, j);
            }
            product[static_cast<size_t>(i * other.m_cols + j)] = sorted_sum(terms.data(), n);
        }
    }
    m_elements.swap(product);
    m_cols = other.m_cols;
    m_inverse.clear();
    return *this;
}

template <class T> void RstMatrix<T>::scale(T factor) {
    for (T& x : m_elements) {
        x = x * factor;
    }
    m_inverse.clear();
}

template <class T> bool RstMatrix<T>::is_identity() const requires std::is_same_v<T, double> {
    if (m_rows != m_cols) {
        return false;
    }
    for (int i = 0; i < m_rows; ++i) {
        for (int j = 0; j < m_cols; ++j) {
            if (at(i, j) != (i == j ? 1.0 : 0.0)) {
                return false;
            }
        }
    }
    return true;
}

template <class T> T RstMatrix<T>::determinant() const {
    if (!invertible_size(m_rows, m_cols)) {
        return T(0);
    }
    return determinant3(m_elements.data(), m_cols);
}

template <class T> std::unique_ptr<RstMatrix<T>> RstMatrix<T>::inverse() const {
    if (has_cached_inverse()) {
        auto answer = std::make_unique<RstMatrix>(m_rows, m_cols, m_inverse.data(), m_affine);
        answer->m_inverse = m_elements;
        return answer;
    }
    if (!invertible_size(m_rows, m_cols) || determinant() == T(0)) {
        return nullptr;
    }
    auto answer = std::make_unique<RstMatrix>(*this);
    if constexpr (kIsDouble) {
        invert_in_place(answer->m_elements.data(), m_rows, TranslationOrder::Row0First);
    } else {
        // Inverted through doubles, converted back toward zero.
        std::array<double, 16> work{};
        for (size_t k = 0; k < m_elements.size(); ++k) {
            work[k] = m_elements[k].to_double();
        }
        invert_in_place(work.data(), m_rows, TranslationOrder::Row2First);
        for (size_t k = 0; k < m_elements.size(); ++k) {
            answer->m_elements[k] = T::from_double(work[k]);
        }
    }
    answer->m_inverse = m_elements;
    return answer;
}

template <class T>
std::unique_ptr<RstMatrix<T>> RstMatrix<T>::to_affine() const requires std::is_same_v<T, double> {
    auto answer = std::make_unique<RstMatrix>(m_rows + 1, m_cols + 1, false);
    for (int i = 0; i < m_rows; ++i) {
        for (int j = 0; j < m_cols; ++j) {
            answer->m_elements[static_cast<size_t>(i * (m_cols + 1) + j)] = at(i, j);
        }
    }
    answer->m_elements.back() = 1.0;
    return answer;
}

template <class T> std::unique_ptr<RstMatrix<T>> RstMatrix<T>::linear_part() const {
    const int rows = std::max(m_rows - 1, 0);
    const int cols = std::max(m_cols - 1, 0);
    auto answer = std::make_unique<RstMatrix>(rows, cols, false);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            answer->m_elements[static_cast<size_t>(i * cols + j)] = at(i, j);
        }
    }
    return answer;
}

template class RstMatrix<double>;

// The fixed-point matrix is instantiated member by member: an explicit instantiation of the whole class
// would, with some compilers, also instantiate the members constrained to doubles.
using RstFixedMatrix = RstMatrix<FixedReal<long, 12>>;
template RstFixedMatrix::RstMatrix(int, int, const FixedReal<long, 12>*, bool);
template RstFixedMatrix::RstMatrix(int, int, bool);
template void RstFixedMatrix::scale(FixedReal<long, 12>);
template FixedReal<long, 12> RstFixedMatrix::determinant() const;
template std::unique_ptr<RstFixedMatrix> RstFixedMatrix::inverse() const;
template std::unique_ptr<RstFixedMatrix> RstFixedMatrix::linear_part() const;
