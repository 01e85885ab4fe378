#pragma once

#include <xcb/xcb.h>

#include <cstdint>

#include "platform/Expected.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DisplayLayout.h"

namespace quorvane {

// Reads the RandR outputs, CRTCs and monitors, the EDIDs and the docks' struts of one connection in two
// round trips, all at the configuration timestamp of the first.
class X11DisplayReader {
public:
    // Not read yet, or a server without RandR 1.5.
    static constexpr std::int32_t noAnswer = -1;

    explicit X11DisplayReader(X11Connection& connection) : connection_(connection) {}

    // The facts, or the X error code of the first request that failed (noAnswer when the server did not
    // answer in time). Interns the atoms first while they are missing. With `watch`, this connection
    // gets the property events of the windows read.
    Expected<X11DisplayFacts, std::int32_t> read(X11Deadline deadline, bool watch);

    // The property changes that move visible frames: the work area and the docks' struts.
    bool isWorkAreaOrStrut(xcb_atom_t atom) const {
        return atom != XCB_NONE && (atom == workArea_ || atom == strutPartial_ || atom == strut_);
    }
    bool isClientList(xcb_atom_t atom) const { return atom != XCB_NONE && atom == clientList_; }
    xcb_atom_t edidAtom() const { return edid_; }

private:
    // Interns the atoms the reads need; false when the server did not answer in time.
    bool prepare(X11Deadline deadline);

    X11Connection& connection_;
    bool prepared_ = false;
    xcb_atom_t workArea_ = XCB_NONE;
    xcb_atom_t strutPartial_ = XCB_NONE;
    xcb_atom_t strut_ = XCB_NONE;
    xcb_atom_t clientList_ = XCB_NONE;
    xcb_atom_t currentDesktop_ = XCB_NONE;
    xcb_atom_t edid_ = XCB_NONE;
    xcb_atom_t connectorType_ = XCB_NONE;
    xcb_atom_t panel_ = XCB_NONE;
};

}  // namespace quorvane
