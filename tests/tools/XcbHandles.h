// Ownership of what libxcb hands out to the test tools: replies freed with free(), and the
// connection closed with xcb_disconnect().
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;
