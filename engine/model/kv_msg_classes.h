#pragma once

#include "engine/model/kv_msg.h"

// The drawing classes of the symbol record. Each is the CKvMsg record with other drawing slots and no
// data of its own: the renderer copies a stored symbol of its kind into a temporary object of the class
// and calls the drawing slot there (the id and the selection come along with the copy). Their drawing
// slots are added with the text, lyric, staff-name, dynamic and metronome drawing.

// Multi-line rich text (kinds 4, 6, 7).
class CKvTextMsg : public CKvMsg {
public:
    CKvTextMsg() = default;
    CKvTextMsg& operator=(const CKvMsg& src) {
        CKvMsg::operator=(src);
        return *this;
    }
};

// A lyric syllable (kind 25 under a note).
class CKvLyricMsg : public CKvMsg {
public:
    CKvLyricMsg() = default;
    CKvLyricMsg& operator=(const CKvMsg& src) {
        CKvMsg::operator=(src);
        return *this;
    }
};

// A staff name (kind 73).
class CKvStaffNameMsg : public CKvMsg {
public:
    CKvStaffNameMsg() = default;
    CKvStaffNameMsg& operator=(const CKvMsg& src) {
        CKvMsg::operator=(src);
        return *this;
    }
};

// A dynamic mark (kind 27).
class CKvDynamicMsg : public CKvMsg {
public:
    CKvDynamicMsg() = default;
    CKvDynamicMsg& operator=(const CKvMsg& src) {
        CKvMsg::operator=(src);
        return *this;
    }
};

// A metronome mark (kind 5).
class CKvMetronomMsg : public CKvMsg {
public:
    CKvMetronomMsg() = default;
    CKvMetronomMsg& operator=(const CKvMsg& src) {
        CKvMsg::operator=(src);
        return *this;
    }
};
