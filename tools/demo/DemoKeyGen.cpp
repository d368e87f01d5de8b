#include "tools/demo/DemoKeyGen.h"

#include "foundation/KeyGen.h"

void WriteDemoKeyGen(const QString &dataFolder)
{
    CreateKeyGenTable(dataFolder);
    // Opening a generator fills an empty counter table with its rows.
    TKeyGen generator(dataFolder);
    generator.Close();
}
