#pragma once

#include <systemd/sd-bus.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "support/PrivateBus.h"

// The assistive-technology tree of the applications on a session's accessibility bus, read over D-Bus:
// each element's role and name, its default action and a table's row count. Lets a test read and press
// what a real program shows without knowing where it is on the screen.
namespace quorvane::x11test {

// The session bus's service that starts the accessibility bus: at-spi's launcher, where at-spi2-core
// installs it. A test's private bus offers it only when the test reads the tree.
inline const testing::BusService accessibilityBusService{"org.a11y.Bus", "/usr/libexec/at-spi-bus-launcher"};

class AccessibleTree {
public:
    // An element: the bus name of its application and its object path.
    struct Node {
        std::string bus;
        std::string path;
    };
    struct Element {
        Node node;
        std::string role;
        std::string name;
        // Index into the same walk's list; none for an application's root.
        std::optional<std::size_t> parent;
    };

    // The accessibility bus that the session bus at `sessionBus` names (asking for it starts it, when the bus
    // has `accessibilityBusService`); null when there is none.
    static std::unique_ptr<AccessibleTree> connect(const std::string& sessionBus) {
        sd_bus* session = open(sessionBus);
        if (session == nullptr) return nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::string address;
        if (sd_bus_call_method(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", &error,
                               &reply, "") >= 0) {
            const char* text = nullptr;
            if (sd_bus_message_read(reply, "s", &text) >= 0 && text != nullptr) address = text;
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        sd_bus_flush_close_unref(session);
        sd_bus* bus = address.empty() ? nullptr : open(address);
        if (bus == nullptr) return nullptr;
        return std::unique_ptr<AccessibleTree>(new AccessibleTree(bus));
    }

    ~AccessibleTree() { sd_bus_flush_close_unref(bus_); }
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    // Every element of every registered application, depth first, at most `limit` of them.
    std::vector<Element> walk(std::size_t limit = 5000) {
        std::vector<Element> elements;
        for (const Node& application : children({"org.a11y.atspi.Registry", rootPath}))
            visit(application, std::nullopt, elements, limit);
        return elements;
    }

    // Runs the element's first action (a button's press).
    bool press(const Node& node) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        int pressed = 0;
        const bool called =
            sd_bus_call_method(bus_, node.bus.c_str(), node.path.c_str(), "org.a11y.atspi.Action", "DoAction",
                               &error, &reply, "i", 0) >= 0 &&
            sd_bus_message_read(reply, "b", &pressed) >= 0;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return called && pressed != 0;
    }

    // Whether the element takes input now (a disabled button ignores its press).
    bool isEnabled(const Node& node) {
        constexpr unsigned stateSensitive = 24;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::uint32_t states[2] = {};
        const bool read =
            sd_bus_call_method(bus_, node.bus.c_str(), node.path.c_str(), "org.a11y.atspi.Accessible",
                               "GetState", &error, &reply, "") >= 0 &&
            sd_bus_message_read(reply, "au", 2, &states[0], &states[1]) >= 0;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return read && (states[stateSensitive / 32] & (1u << (stateSensitive % 32))) != 0;
    }

    // Where the element lies on the screen (x, y, width, height); none when it cannot tell.
    std::optional<std::array<int, 4>> extents(const Node& node) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::array<std::int32_t, 4> box{};
        const bool read =
            sd_bus_call_method(bus_, node.bus.c_str(), node.path.c_str(), "org.a11y.atspi.Component",
                               "GetExtents", &error, &reply, "u", 0u) >= 0 &&
            sd_bus_message_read(reply, "(iiii)", &box[0], &box[1], &box[2], &box[3]) >= 0;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (!read) return std::nullopt;
        return std::array<int, 4>{box[0], box[1], box[2], box[3]};
    }

    // A table's number of rows; none when the element is no table.
    std::optional<int> tableRows(const Node& node) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        std::int32_t rows = 0;
        const bool read =
            sd_bus_get_property_trivial(bus_, node.bus.c_str(), node.path.c_str(), "org.a11y.atspi.Table",
                                        "NRows", &error, 'i', &rows) >= 0;
        sd_bus_error_free(&error);
        return read ? std::optional<int>(rows) : std::nullopt;
    }

private:
    static constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";

    explicit AccessibleTree(sd_bus* bus) : bus_(bus) {}

    // A connection that has finished its handshake. sd_bus_start only begins it, and sd-bus goes on with it
    // on the connection's next use; a bus daemon drops a connection still without its Hello after its
    // authentication timeout (four minutes by default), so a tree first walked later would find nothing.
    static sd_bus* open(const std::string& address) {
        sd_bus* bus = nullptr;
        const char* name = nullptr;
        if (sd_bus_new(&bus) < 0) return nullptr;
        if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
            sd_bus_start(bus) < 0 || sd_bus_get_unique_name(bus, &name) < 0) {
            sd_bus_unref(bus);
            return nullptr;
        }
        return bus;
    }

    void visit(const Node& node, std::optional<std::size_t> parent, std::vector<Element>& elements,
               std::size_t limit) {
        if (elements.size() >= limit) return;
        const std::size_t index = elements.size();
        elements.push_back({node, call(node, "GetRoleName").value_or(""), name(node), parent});
        for (const Node& child : children(node)) visit(child, index, elements, limit);
    }

    std::optional<std::string> call(const Node& node, const char* method) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::optional<std::string> result;
        if (sd_bus_call_method(bus_, node.bus.c_str(), node.path.c_str(), "org.a11y.atspi.Accessible", method,
                               &error, &reply, "") >= 0) {
            const char* text = nullptr;
            if (sd_bus_message_read(reply, "s", &text) >= 0 && text != nullptr) result = text;
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return result;
    }

    std::string name(const Node& node) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        char* text = nullptr;
        std::string result;
        if (sd_bus_get_property_string(bus_, node.bus.c_str(), node.path.c_str(), "org.a11y.atspi.Accessible",
                                       "Name", &error, &text) >= 0 &&
            text != nullptr)
            result = text;
        std::free(text);
        sd_bus_error_free(&error);
        return result;
    }

    std::vector<Node> children(const Node& node) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::vector<Node> result;
        if (sd_bus_call_method(bus_, node.bus.c_str(), node.path.c_str(), "org.a11y.atspi.Accessible",
                               "GetChildren", &error, &reply, "") >= 0 &&
            sd_bus_message_enter_container(reply, 'a', "(so)") >= 0) {
            const char* bus = nullptr;
            const char* path = nullptr;
            while (sd_bus_message_read(reply, "(so)", &bus, &path) > 0)
                if (bus != nullptr && path != nullptr && std::string(path) != "/org/a11y/atspi/null")
                    result.push_back({bus, path});
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return result;
    }

    sd_bus* bus_;
};

// The first element of a walk with this role whose name ends with `name` (a control's name may begin with
// its symbol's glyph).
inline std::optional<AccessibleTree::Element> findElement(
    const std::vector<AccessibleTree::Element>& elements, const std::string& role, const std::string& name) {
    for (const AccessibleTree::Element& element : elements)
        if (element.role == role && element.name.ends_with(name)) return element;
    return std::nullopt;
}

// Presses the element with this role and name once a walk finds it enabled (or its parent, with `ofParent`),
// waiting at most 30 seconds, as a user waits for a greyed button; a press that fails (the element went with
// a page rebuilt meanwhile) is tried again.
inline bool pressWhenShown(X11TestDesktop& desktop, AccessibleTree& tree, const std::string& role,
                           const std::string& name, bool ofParent = false) {
    return desktop.waitUntil(
        [&] {
            const auto elements = tree.walk();
            const auto element = findElement(elements, role, name);
            if (!element || (ofParent && !element->parent)) return false;
            const AccessibleTree::Node& target = ofParent ? elements[*element->parent].node : element->node;
            return tree.isEnabled(target) && tree.press(target);
        },
        30s);
}

}  // namespace quorvane::x11test
