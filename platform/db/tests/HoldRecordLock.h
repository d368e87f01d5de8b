#pragma once
// The helper mode "HoldRecordLock" for tests that need a record held by another program. Include
// it in one source file of a test binary.
#include "platform/db/tests/DbTestUtil.h"
#include "testing/TestSupport.h"

#include <iostream>
#include <string>

// Child: edits record args[2] of table args[1] in folder args[0] and keeps it locked until told
// to post; after posting it waits for one more line before it ends.
TALLRIC_TEST_HELPER(HoldRecordLock)
{
    auto table = DbTest::OpenTable(args[0], args[1]);
    table->SetRecNo(args[2].toLongLong());
    table->Edit();
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    table->FieldByName("NAME").SetAsString("child");
    table->Post();
    std::cout << "posted" << std::endl;
    std::getline(std::cin, line);
    return 0;
}
