#pragma once

class TProductInfo;

// The stock view's figures of any product of the product list, as TStockProductInfo gives them:
// the balance counts the technical stock when there is one; the advice is the history proposal
// when there is one, else what fills the stock up to its maximum; NeedOrder stores the proposed
// quantity in ToOrder.
int StockBalance(const TProductInfo &product);
int StockAdvise(const TProductInfo &product);
bool StockNeedOrder(TProductInfo &product);
