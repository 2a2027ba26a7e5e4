#pragma once

// Borrowed pointers that notice when their object goes.
//
// Every object has one owner; others borrow it. A borrower that may outlive
// the object holds it as a QPointer (QObjects), as a TRefPtr (objects of the
// reference registry, xml/ObjectRefs.h), or as a TWatchPtr (objects derived from
// TWatched): each answers nil once the object is destroyed, never a dangling
// address.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/xml/ObjectRefs.h"

namespace orv {

// Base of an object that borrowers may watch. A copy is another object with a
// watch of its own.
class TWatched {
 public:
  TWatched() = default;
  TWatched(const TWatched&) : TWatched() {}
  TWatched& operator=(const TWatched&) { return *this; }
  ~TWatched() = default;

  // Expires when the object is destroyed.
  std::weak_ptr<const void> WatchToken() const { return alive_; }

 private:
  std::shared_ptr<const void> alive_ = std::make_shared<char>(0);
};

// A borrowed T (a TWatched): nil once the object is gone.
template <class T>
class TWatchPtr {
 public:
  TWatchPtr() = default;
  TWatchPtr(std::nullptr_t) {}
  TWatchPtr(T* object) : object_(object) {
    if (object != nullptr) token_ = object->WatchToken();
  }

  T* get() const { return object_ != nullptr && !token_.expired() ? object_ : nullptr; }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

 private:
  T* object_ = nullptr;
  std::weak_ptr<const void> token_;
};

// The live object of the reference registry with Number, or nil.
TRefTarget* FindRefObject(uint64_t number);

// A borrowed T (a TRefTarget) held by its reference number and looked up on
// every use: nil once the object has died.
template <class T>
class TRefPtr {
 public:
  TRefPtr() = default;
  TRefPtr(std::nullptr_t) {}
  TRefPtr(T* object) : number_(object != nullptr ? object->RefNumber() : 0) {}

  T* get() const { return number_ == 0 ? nullptr : dynamic_cast<T*>(FindRefObject(number_)); }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

 private:
  uint64_t number_ = 0;
};

}  // namespace orv
