// Owning COM interface pointer. Release on destruction; the p-prefixed members of
// the program's classes are of this type.
#pragma once
#include "common/InterfaceIds.h"
#include <unknwn.h>
#include <utility>

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference of p.
    explicit ComPtr(T* p) : p_(p)
    {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : p_(o.p_)
    {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~ComPtr() { Release(); }

    ComPtr& operator=(const ComPtr& o)
    {
        ComPtr(o).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept
    {
        ComPtr(std::move(o)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t)
    {
        Release();
        return *this;
    }

    // Adopts a reference the caller already owns.
    static ComPtr Attach(T* p)
    {
        ComPtr c;
        c.p_ = p;
        return c;
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // For out-parameters: releases what is held and hands out the slot.
    T** Put()
    {
        Release();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    T* Detach()
    {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

    void Release()
    {
        if (p_) {
            T* p = p_;
            p_ = nullptr;
            p->Release();
        }
    }

    // Copies a new reference into *out (which may be null on failure paths).
    HRESULT CopyTo(T** out) const
    {
        if (!out) return E_POINTER;
        *out = p_;
        if (p_) p_->AddRef();
        return S_OK;
    }

    // QueryInterface for U, with the IID taken from U itself (__uuidof), so the
    // identifier and the pointer type cannot disagree. The project's own
    // interfaces declare theirs with __CRT_UUID_DECL next to the definition.
    template <class U>
    HRESULT QueryTo(U** out) const
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!p_) return E_NOINTERFACE;
        return p_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out));
    }
    template <class U>
    HRESULT QueryTo(ComPtr<U>& out) const
    {
        return QueryTo(out.Put());
    }

    void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

private:
    T* p_ = nullptr;
};
