// Early-return error handling. Each macro evaluates its argument once.
#pragma once
#include <winerror.h>

#define RETURN_IF_FAILED(expr)               \
    do {                                     \
        HRESULT hr_rif_ = (expr);            \
        if (FAILED(hr_rif_)) return hr_rif_; \
    } while (0)

#define RETURN_HR_IF(hr, cond) \
    do {                       \
        if (cond) return (hr); \
    } while (0)

#define RETURN_IF_NULL_ALLOC(ptr)                   \
    do {                                            \
        if ((ptr) == nullptr) return E_OUTOFMEMORY; \
    } while (0)

// Marks a call whose result is ignored on purpose: the program does not act on
// it (for example graph calls whose failure leaves the chain open).
template <class T>
inline void Ignore(T&&)
{}
