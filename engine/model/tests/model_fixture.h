#pragma once

#include <memory>
#include <vector>

#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"

namespace quorbel::test {

// A system with a staff-like and a measure-like container built from the object base alone, so that
// the base's rules can be tested without the staff and measure classes.
struct TreeFixture {
    CKvSystem system;
    CKvObject staff;
    CKvObject meas;

    explicit TreeFixture(std::uint16_t staffPercent = 100) {
        staff.Initialize(&system, ObjType::Staff);
        staff.m_pParent = &system;
        staff.m_wValue = staffPercent;
        meas.Initialize(&system, ObjType::Measure);
        meas.m_pParent = &staff;
        meas.m_nParentType = ObjType::Staff;
    }
    ~TreeFixture() { meas.RemoveAllMsg(); }

    // A new symbol of a kind at (x, y); the map takes it when it is added.
    static CKvMsg* make(std::uint8_t kind, std::int16_t x = 0, std::int16_t y = 0) {
        auto* msg = new CKvMsg;
        msg->m_nKind = kind;
        msg->m_nX = x;
        msg->m_nY = y;
        return msg;
    }
    // Adds a new owned symbol under the measure.
    CKvMsg* add(std::uint8_t kind, std::int16_t x = 0, std::int16_t y = 0) {
        CKvMsg* msg = make(kind, x, y);
        meas.AddMsg(msg, 1, 1);
        return msg;
    }
};

// The symbols of a container in handle order (stale handles dropped).
inline std::vector<CKvMsg*> members(CKvObject& container) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < container.GetMsgNum(); ++i) {
        CKvMsg* msg = container.GetMsg(i);
        if (!msg) {
            --i;
            continue;
        }
        out.push_back(msg);
    }
    return out;
}

}  // namespace quorbel::test
