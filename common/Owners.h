// Small owners for Win32 resources: handles, GDI objects, critical sections and
// task-memory media types.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <utility>

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE h) : h_(h) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& o) noexcept : h_(o.Detach()) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept
    {
        Reset(o.Detach());
        return *this;
    }
    ~UniqueHandle() { Reset(); }
    HANDLE Get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE Detach()
    {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void Reset(HANDLE h = nullptr)
    {
        if (*this) CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

template <class T>
class UniqueGdi {
public:
    UniqueGdi() = default;
    explicit UniqueGdi(T h) : h_(h) {}
    UniqueGdi(const UniqueGdi&) = delete;
    UniqueGdi& operator=(const UniqueGdi&) = delete;
    ~UniqueGdi()
    {
        if (h_) DeleteObject(h_);
    }
    T Get() const { return h_; }

private:
    T h_ = nullptr;
};

class CritSec {
public:
    CritSec() { InitializeCriticalSection(&cs_); }
    ~CritSec() { DeleteCriticalSection(&cs_); }
    CritSec(const CritSec&) = delete;
    CritSec& operator=(const CritSec&) = delete;
    void Lock() { EnterCriticalSection(&cs_); }
    void Unlock() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};

class AutoLock {
public:
    explicit AutoLock(CritSec& cs) : cs_(cs) { cs_.Lock(); }
    ~AutoLock() { cs_.Unlock(); }
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

private:
    CritSec& cs_;
};

// Frees the format block and the pUnk of a media type, leaving the structure.
inline void FreeMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.cbFormat != 0 && mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    mt.cbFormat = 0;
    mt.pbFormat = nullptr;
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

// Frees a media type allocated with CoTaskMemFree, as DeleteMediaType does.
inline void DeleteMediaType(AM_MEDIA_TYPE* mt)
{
    if (!mt) return;
    FreeMediaType(*mt);
    CoTaskMemFree(mt);
}

// Owner of a task-memory AM_MEDIA_TYPE* (as GetFormat and GetStreamCaps return).
class UniqueMediaType {
public:
    UniqueMediaType() = default;
    explicit UniqueMediaType(AM_MEDIA_TYPE* mt) : mt_(mt) {}
    UniqueMediaType(const UniqueMediaType&) = delete;
    UniqueMediaType& operator=(const UniqueMediaType&) = delete;
    ~UniqueMediaType() { DeleteMediaType(mt_); }
    AM_MEDIA_TYPE* Get() const { return mt_; }
    AM_MEDIA_TYPE* operator->() const { return mt_; }
    AM_MEDIA_TYPE** Put()
    {
        DeleteMediaType(mt_);
        mt_ = nullptr;
        return &mt_;
    }
    explicit operator bool() const { return mt_ != nullptr; }

private:
    AM_MEDIA_TYPE* mt_ = nullptr;
};
