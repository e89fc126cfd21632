// Commands while the state's lock is held elsewhere: a write waits for it away from the thread that
// hands commands over, so other answers go on meanwhile, and commands still take effect in the order
// they came.
#include <gtest/gtest.h>

#include "desktop_support.h"

namespace quillmark::desktop {
namespace {

using namespace testing;
using namespace std::chrono_literals;

TEST(CommandOrder, a_write_waiting_for_the_lock_holds_no_other_answer) {
    OpenApp fx;
    std::future<std::future<Answer>> handed_over;  // declared first: it goes after the lock is released
    HeldLock lock(*fx.app.state());
    handed_over = std::async(std::launch::async, [&] {
        return start_call(fx.app, "save_user_setting", R"({"key":"theme","value":"dark"})");
    });
    ASSERT_EQ(handed_over.wait_for(5s), std::future_status::ready) << "handing the write over waited for the lock";
    std::future<Answer> write = handed_over.get();
    EXPECT_TRUE(fx.send("app_version", "{}").ok);
    EXPECT_EQ(write.wait_for(0s), std::future_status::timeout) << "the write ran without the lock";
    lock.release();
    ASSERT_EQ(write.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(write.get().ok);
}

TEST(CommandOrder, commands_take_effect_in_the_order_they_came) {
    OpenApp fx;
    HeldLock lock(*fx.app.state());
    const char* trade = R"({"trade":{"date":"2024-01-02","symbol":"ES","side":"Long","netPnl":5}})";
    // Each read comes after a write and must see it; each write after a read must not show in it.
    std::vector<std::future<Answer>> answers;
    answers.push_back(start_call(fx.app, "read_trades", "{}"));
    answers.push_back(start_call(fx.app, "add_manual_trade", trade));
    answers.push_back(start_call(fx.app, "read_trades", "{}"));
    answers.push_back(start_call(fx.app, "delete_trades", R"({"rowIndices":[2],"dataVersion":0})"));
    answers.push_back(start_call(fx.app, "read_trades", "{}"));
    lock.release();
    std::vector<std::size_t> trades_read;
    for (auto& answer : answers) {
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        Answer a = answer.get();
        ASSERT_TRUE(a.ok) << a.text;
        if (Json reply = Json::parse(a.text); reply.is_array()) trades_read.push_back(reply.size());
    }
    EXPECT_EQ(trades_read, (std::vector<std::size_t>{0, 1, 0}));
}

}  // namespace
}  // namespace quillmark::desktop
