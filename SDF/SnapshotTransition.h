// What taking an undo snapshot answers: the state the document left and
// the state it is in now. A null transition means nothing was recorded.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

// An undo state: its identifier and its index in the history (-2: the
// state is no longer valid).
struct SnapState {
  UInt32 id = 0;
  Int32 index = 0;
  bool operator==(const SnapState&) const = default;
};

class iSnapshotTransition {
 public:
  virtual ~iSnapshotTransition() = default;
  virtual SnapState GetFromState() const = 0;
  virtual SnapState GetToState() const = 0;
  // True while the state left is still a valid one.
  virtual bool IsFromValid() const = 0;
  // True when the document stayed in the same state.
  virtual bool IsSameState() const = 0;
};

class NullTransition final : public iSnapshotTransition {
 public:
  NullTransition(SnapState from, SnapState to) : m_from(from), m_to(to) {}
  SnapState GetFromState() const override { return m_from; }
  SnapState GetToState() const override { return m_to; }
  bool IsFromValid() const override { return true; }
  bool IsSameState() const override { return true; }

 private:
  SnapState m_from;
  SnapState m_to;
};

class SnapStateTransition final : public iSnapshotTransition {
 public:
  SnapStateTransition(SnapState from, SnapState to, bool stored) : m_from(from), m_to(to), m_stored(stored) {}
  SnapState GetFromState() const override { return m_from; }
  SnapState GetToState() const override { return m_to; }
  bool IsFromValid() const override { return m_from.index != -2; }
  bool IsSameState() const override { return m_to.id == m_from.id; }
  // True when an increment was stored.
  bool IsStored() const noexcept { return m_stored; }

 private:
  SnapState m_from;
  SnapState m_to;
  bool m_stored;
};

}  // namespace SDF
}  // namespace zel
