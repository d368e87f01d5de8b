#pragma once

// Whether a seek window picks one record or several (the product and the client seek).
enum TSeekMode { smSingle = 0, smMulti = 1 };
