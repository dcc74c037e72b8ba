// The stored design of the demo's dynamic report: the suite's list template with the work groups' parameters
// and the hourly service value in words. It is the report engine's stored form, as the designer dialog saves
// it; the demo keeps it as text so that a new demo database runs a real report from its reports menu.
#include <QByteArray>

QByteArray DemoDisenoReporte() {
    static const char kDiseno[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<MireloReport Version="1" PreviewOptions.Buttons="4095" ReportOptions.Name="Listado de parámetros">
 <DataSets>
  <DataSet Name="QryGnEmpre"/>
  <DataSet Name="QryDatos"/>
 </DataSets>
 <Variables>
  <Variable Name=" Globales"/>
  <Variable Name="gStCodUsua" Type="String"/>
  <Variable Name="gStDateFormat" Type="String"/>
  <Variable Name="gStNomProg" Type="String"/>
  <Variable Name=" Reporte"/>
  <Variable Name="gSmCodEmpr" Type="String"/>
  <Variable Name="gStTitulo" Type="String"/>
  <Variable Name="gStDefinicion" Type="String"/>
 </Variables>
 <TfrxReportPage Name="Page1" PaperSize="1" PaperWidth="215.9" PaperHeight="279.4">
  <TfrxPageHeader Name="PageHeader1" Top="18.9" Width="740.409927" Height="94.49" Stretched="True">
   <TfrxPictureView Name="Picture1" Width="151.18" Height="94.49" DataSet="QryGnEmpre" DataField="BMP_REPO" Center="True"/>
   <TfrxMemoView Name="MemoEmpresa" Left="151.18" Top="11.34" Width="453.54" Height="18.9" Text="[QryGnEmpre.&quot;NOM_EMPR&quot;]" Font.Size="9.75" Font.Style="1" StretchMode="smMaxHeight"/>
   <TfrxMemoView Name="MemoNit" Left="415.75" Top="30.24" Width="188.98" Height="15.12" ShiftMode="smWhenOverlapped" Text="NIT: [QryGnEmpre.&quot;NIT_EMPR&quot;]" Font.Size="8.25" Font.Style="1"/>
   <TfrxMemoView Name="MemoTitulo" Left="151.18" Top="45.24" Width="453.54" Height="15.12" ShiftMode="smWhenOverlapped" Text="[gStTitulo]" Font.Size="8.25" Font.Style="1"/>
   <TfrxMemoView Name="MemoDefinicion" Left="151.18" Top="60.35" Width="453.54" Height="15.12" ShiftMode="smWhenOverlapped" Text="[gStDefinicion]" Font.Size="8.25" Font.Style="1"/>
   <TfrxMemoView Name="MemoPagina" Left="642.52" Top="30.24" Width="98.27" Height="15.12" Text="Página: [PAGE#]" Font.Size="6" Font.Style="1" VAlign="vaCenter"/>
   <TfrxMemoView Name="MemoFecha" Left="642.52" Top="45.35" Width="98.27" Height="15.12" Text="Fecha: [DATE]" Font.Size="6" Font.Style="1" VAlign="vaCenter"/>
   <TfrxMemoView Name="MemoHora" Left="642.52" Top="60.47" Width="98.27" Height="15.12" Text="Hora: [TIME]" Font.Size="6" Font.Style="1" VAlign="vaCenter"/>
  </TfrxPageHeader>
  <TfrxHeader Name="Header1" Top="136.06" Width="740.409927" Height="15.12" Stretched="True" ReprintOnNewPage="True">
   <TfrxMemoView Name="Memo7" Width="740.409927" Height="16" Color="#C0C0C0" Font.Size="8.25" StretchMode="smMaxHeight"/>
   <TfrxMemoView Name="Memo1" Width="60" Height="15.12" Text="Grupo" Font.Size="8" Font.Style="1" HAlign="haCenter" VAlign="vaCenter" StretchMode="smMaxHeight"/>
   <TfrxMemoView Name="Memo3" Left="60" Width="75" Height="15.12" Text="% Salario" Font.Size="8" Font.Style="1" HAlign="haCenter" VAlign="vaCenter" StretchMode="smMaxHeight"/>
   <TfrxMemoView Name="Memo5" Left="135" Width="85" Height="15.12" Text="% No salarial" Font.Size="8" Font.Style="1" HAlign="haCenter" VAlign="vaCenter" StretchMode="smMaxHeight"/>
   <TfrxMemoView Name="Memo8" Left="220" Width="110" Height="15.12" Text="Valor servicio hora" Font.Size="8" Font.Style="1" HAlign="haCenter" VAlign="vaCenter" StretchMode="smMaxHeight"/>
   <TfrxMemoView Name="Memo10" Left="330" Width="410.41" Height="15.12" Text="Valor servicio hora en letras" Font.Size="8" Font.Style="1" HAlign="haCenter" VAlign="vaCenter" StretchMode="smMaxHeight"/>
  </TfrxHeader>
  <TfrxMasterData Name="MasterData1" Top="177.64" Width="740.409927" Height="15.12" Stretched="True" DataSet="QryDatos">
   <TfrxMemoView Name="Memo2" Width="60" Height="15.12" Text="[QryDatos.&quot;COD_GRUT&quot;]" Font.Size="8" HAlign="haCenter" VAlign="vaCenter" StretchMode="smMaxHeight"/>
   <TfrxMemoView Name="Memo4" Left="60" Width="75" Height="15.12" Text="[QryDatos.&quot;POR_SALA&quot;]" Font.Size="8" HAlign="haRight" VAlign="vaCenter" StretchMode="smMaxHeight"/>
   <TfrxMemoView Name="Memo6" Left="135" Width="85" Height="15.12" Text="[QryDatos.&quot;POR_NSAL&quot;]" Font.Size="8" HAlign="haRight" VAlign="vaCenter" StretchMode="smMaxHeight"/>
   <TfrxMemoView Name="Memo9" Left="220" Width="110" Height="15.12" Text="[QryDatos.&quot;VAL_SEHO&quot;]" Font.Size="8" HAlign="haRight" VAlign="vaCenter" StretchMode="smMaxHeight"/>
   <TfrxMemoView Name="Memo11" Left="330" Width="410.41" Height="15.12" Text="[ValorEscrito(QryDatos.&quot;VAL_SEHO&quot;)]" Font.Size="8" VAlign="vaCenter" StretchMode="smMaxHeight"/>
  </TfrxMasterData>
  <TfrxPageFooter Name="PageFooter1" Top="249.45" Width="740.409927" Height="15.12">
   <TfrxMemoView Name="MemoPrograma" Width="151.18" Height="15.12" Text="Mirelo: [gStNomProg]" Font.Size="8.25" HAlign="haRight"/>
   <TfrxMemoView Name="MemoUsuario" Left="226.77" Width="188.98" Height="15.12" Text="Usuario: [gStCodUsua]" Font.Size="8.25"/>
   <TfrxMemoView Name="MemoFirma" Left="415.75" Width="188.98" Height="15.12" Text="Reportes Dinámicos Mirelo" Font.Size="8.25"/>
   <TfrxMemoView Name="MemoMarca" Left="604.72" Width="136.06" Height="15.12" Text="Brenholt" Font.Size="8.25" Font.Style="2"/>
  </TfrxPageFooter>
  <TfrxReportSummary Name="ReportSummary1" Top="215" Width="740.41" Height="22">
   <TfrxMemoView Name="MemoTotal" Top="4" Width="740.41" Height="15.12" Text="Grupos de trabajo: [COUNT(MasterData1)]" Font.Size="8" Font.Style="1" HAlign="haRight"/>
  </TfrxReportSummary>
 </TfrxReportPage>
</MireloReport>
)xml";
    return QByteArray(kDiseno);
}
