#pragma once
// Reference-counted objects (the IUnknown of this system) and their smart pointer.
// Interfaces are C++ abstract classes; "QueryInterface" is a checked dynamic_cast
// (queryInterface<T>), which works across modules because the interface classes
// live in the platform library.
#include <kuv/types.h>
#include <atomic>
#include <utility>

namespace kuv {

class KUV_API Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::uint32_t AddRef() noexcept { return ++m_refs; }
    std::uint32_t Release() noexcept {
        std::uint32_t n = --m_refs;
        if (n == 0) destroy();
        return n;
    }
    std::uint32_t refCount() const noexcept { return m_refs.load(); }

protected:
    virtual ~Object();
    // Deletes the object; overridden where the last reference must go through
    // another path (a control tears its window down first).
    virtual void destroy() noexcept;

private:
    std::atomic<std::uint32_t> m_refs{0};
};

// Holds one reference.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.get())) {}
    ~ComPtr() { if (m_p) m_p->Release(); }

    ComPtr& operator=(const ComPtr& o) { ComPtr(o).swap(*this); return *this; }
    ComPtr& operator=(ComPtr&& o) noexcept { ComPtr(std::move(o)).swap(*this); return *this; }
    ComPtr& operator=(T* p) { ComPtr(p).swap(*this); return *this; }
    ComPtr& operator=(std::nullptr_t) { reset(); return *this; }

    void reset() { if (m_p) { T* p = std::exchange(m_p, nullptr); p->Release(); } }
    void swap(ComPtr& o) noexcept { std::swap(m_p, o.m_p); }
    // Takes over a reference the caller already owns.
    static ComPtr adopt(T* p) { ComPtr c; c.m_p = p; return c; }
    T* detach() { return std::exchange(m_p, nullptr); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const ComPtr& o) const { return m_p == o.m_p; }
    bool operator==(const T* p) const { return m_p == p; }

private:
    T* m_p = nullptr;
};

template <class T, class U>
ComPtr<T> queryInterface(U* p) {
    return ComPtr<T>(dynamic_cast<T*>(p));
}
template <class T, class U>
ComPtr<T> queryInterface(const ComPtr<U>& p) {
    return ComPtr<T>(dynamic_cast<T*>(p.get()));
}

template <class T, class... A>
ComPtr<T> makeObject(A&&... a) {
    return ComPtr<T>(new T(std::forward<A>(a)...));
}

} // namespace kuv
